// The harness every fuzz target stands on, shared by the libFuzzer build and
// the regression replay of the normal test run.
//
// The runtime is started without `dedicated`, so Com_Error(ERROR_DROP) unwinds
// as an int exception instead of ending the process. What a caught error
// means depends on where the bytes come from:
// - data files (maps, archives, configuration, string packages): a clean
//   Com_Error is the specified refusal of a malformed file; the harness
//   catches it, clears the error state and goes on;
// - peer input (packets, Huffman, message and delta readers, info strings,
//   the tokenizer): no peer may reach a Com_Error, so one is a fault and the
//   harness aborts with its message.
// An ERROR_FATAL ends the process either way, which libFuzzer reports.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct botlib_export_s;

namespace fuzz {

// Zone, cvars, command buffer and commands; once per process.
void StartRuntime();
// For the targets whose inputs go through the message layer, from their
// LLVMFuzzerInitialize (libFuzzer calls it once before the first input): the
// runtime and the fixed Huffman trees, which take seconds to build under the
// fuzzer's instrumentation and would otherwise count against the first input
// as a slow unit. Returns 0.
int StartMessages();
// Console output would cost more than the parsing under test: it is dropped
// unless CORVANE_FUZZ_VERBOSE is set. StartRuntime begins that; a target
// whose input can end a redirect (the remote console does) calls it again.
void Quiet();
// The runtime and a filesystem over a fresh temporary base directory
// (base/ under it), once per process.
void StartFilesystem();
// The temporary base directory; empty before StartFilesystem.
const std::string &BaseDir();
// Writes bytes to base/<qpath> under the base directory.
void WriteGameFile(const std::string &qpath, const void *data, size_t size);

// The bot library over the harness's own import table, once per process:
// the real filesystem (StartFilesystem) and zone, prints dropped (shown with
// CORVANE_FUZZ_VERBOSE), traces that hit nothing, no entities. Bot data
// files go to base/botfiles/ and base/botfiles/bots/ (WriteGameFile). A bot parser
// must never reach Com_Error: run its input under PeerInput.
botlib_export_s *StartBotLibrary();
// Gives back every hunk block the bot library took since the last call (or
// since it started). A target whose set-up takes hunk blocks calls it at the
// start of each input, once nothing from the last input is still in use.
void ClearBotHunk();

// Console text can loop on itself by design ("exec" of a file that execs
// itself, a cvar that vstr's itself); the command buffer then never empties.
// This re-registers "exec", "execq" and "vstr" around their own handlers with
// a budget of calls per input, so such loops end. NewCommandBudget starts
// an input's budget and empties the command buffer.
void BoundCommandLoops();
void NewCommandBudget();

// Clears the error state after a caught Com_Error, and ends the error burst
// (Com_ResetErrorRepeats) so a run of refusals stays a run of clean errors.
void ClearCaughtError();
[[noreturn]] void PeerError(int code);

// Runs body; a Com_Error inside is a clean refusal. True when body returned.
template <class F> bool DataFile(F &&body) {
    try {
        body();
        return true;
    } catch (int) {
        ClearCaughtError();
        return false;
    }
}

// Runs body; a Com_Error inside is a fault.
template <class F> void PeerInput(F &&body) {
    try {
        body();
    } catch (int code) {
        PeerError(code);
    }
}

// Reads input bytes front to back; past the end every read gives zeros.
class Bytes {
public:
    Bytes(const uint8_t *data, size_t size) : m_data(data), m_size(size) {}
    bool Empty() const { return m_pos >= m_size; }
    uint8_t Byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }
    uint32_t U32() {
        uint32_t v = 0;
        for (int i = 0; i < 4; i++) v |= (uint32_t)Byte() << (8 * i);
        return v;
    }
    // Up to max bytes, as a string (may hold NULs).
    std::string Take(size_t max) {
        size_t n = m_size - m_pos < max ? m_size - m_pos : max;
        std::string s((const char *)m_data + m_pos, n);
        m_pos += n;
        return s;
    }
    std::string Rest() { return Take(m_size); }

private:
    const uint8_t *m_data;
    size_t m_size;
    size_t m_pos = 0;
};

}  // namespace fuzz
