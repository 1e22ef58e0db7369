// A module that keeps the plug-in contract only as far as discovery looks:
// it exports "CreateTool" and carries a palette button picture. It makes no
// tool; the tests never call it.
extern "C" __attribute__((visibility("default"))) void* CreateTool() noexcept { return nullptr; }
