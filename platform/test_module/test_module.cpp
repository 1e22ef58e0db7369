// A module for the loader's tests: one export of its own, a string table and
// a palette button picture, carried the way every plug-in carries them.
extern "C" __attribute__((visibility("default"))) int TestModuleAnswer() noexcept { return 42; }
