// The translation unit that carries the test programs' precompiled
// GoogleTest headers (tests/CMakeLists.txt); it has no code of its own.
