// File listing and file reading for the string packages.
#include "filesystem/textor_interface.h"
#include "filesystem/textor_ingame.h"

#include "common/common.h"
#include "filesystem/files.h"

#include <cstring>


namespace {

// "%s/%s" of directory and name when it fits a package path; false (with a
// warning) otherwise, so no file is ever opened under a cut name.
bool JoinPackagePath(const char *directory, const char *name, bool isDirectory, std::string &out) {
    out = std::string(directory) + "/" + name;
    if (isDirectory && !out.empty() && out.back() == '/') out.pop_back();
    if (out.size() <= TX_MAX_PATH_CHARS) return true;
    Com_Printf("^3WARNING: String package path too long, skipped: \"%s\"\n", out.c_str());
    return false;
}

// The path bound also bounds the depth of this recursion.
void TX_R_ListFiles(const char *directory, std::string &list) {
    int numDirs = 0;
    char **dirs = FS_ListFiles(directory, "/", &numDirs);
    std::string path;
    for (int i = 0; i < numDirs && dirs; i++) {
        const char *name = dirs[i];
        if (!name[0] || name[0] == '.') continue;
        if (JoinPackagePath(directory, name, true, path)) TX_R_ListFiles(path.c_str(), list);
    }

    int numFiles = 0;
    char **files = FS_ListFiles(directory, ".str", &numFiles);
    for (int i = 0; i < numFiles && files; i++) {
        if (!JoinPackagePath(directory, files[i], false, path)) continue;
        list += path;
        list += ';';
        txState.filesFound++;
    }

    if (dirs) FS_FreeFileList(dirs);
    if (files) FS_FreeFileList(files);
}

}  // namespace

int TX_BuildFileList(const char *directory, std::string &list) {
    list.clear();
    txState.filesFound = 0;
    TX_R_ListFiles(directory, list);
    return txState.filesFound;
}

const char *TX_GetFoundFile(std::string &list) {
    static char found[1024];
    if (list.empty()) return nullptr;
    K_strncpyz(found, list.c_str(), sizeof(found));
    if (char *semicolon = strchr(found, ';')) *semicolon = 0;
    size_t cut = list.find(';');
    list.erase(0, cut == std::string::npos ? std::string::npos : cut + 1);
    return found;
}

void *TX_LoadFileData(const char *path, int *length) {
    void *data = nullptr;
    long len = FS_ReadFile(path, &data);
    if (len < 0 || !data) return nullptr;
    if (length) *length = (int)len;
    return data;
}

void TX_FreeFileDataAfterLoad(void *data) {
    if (data) FS_FreeFile(data);
}
