// A loadable module without "CreateTool", which discovery must reject.
extern "C" __attribute__((visibility("default"))) int NotATool() noexcept { return 1; }
