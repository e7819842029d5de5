// The application's entry point arrives with the start-up sequence; until
// then the library carries the core so the host can already link against it.
extern "C" __attribute__((visibility("default"))) int vexaApplicationAbiVersion()
{
    return 1;
}
