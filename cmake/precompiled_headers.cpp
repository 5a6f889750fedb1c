// The owner of a shared precompiled header (cmake/KavroTargets.cmake): the
// header is all it compiles. Executable owners need an entry point to link.
int main() {
    return 0;
}
