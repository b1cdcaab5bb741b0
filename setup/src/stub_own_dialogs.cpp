// Placeholder bodies while the dialogs are written.
#include "dialogs.h"
namespace zav::setup {
void InstallDialog() {}
void ResetDialog() {}
void MultiNodeDialog() {}
void DropFileDialog() {}
}  // namespace zav::setup
