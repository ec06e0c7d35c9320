/* Demo plug-in binary shipped in the default payload. */
#include <stdint.h>

__attribute__((visibility("default"))) const char* qm_demo_plugin_name (void)
{
    return "QM-505 demo";
}
