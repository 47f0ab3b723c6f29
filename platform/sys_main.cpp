// Process entry. Only `main` lives here: this file is linked into the
// executable alone, so that tests (which bring their own main) can link
// everything else from the platform library.
int main() { return 0; }
