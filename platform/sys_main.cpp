// Process entry. (Filled in by the process spine.)
int main() { return 0; }
