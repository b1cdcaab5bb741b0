#include "door_forms.h"

namespace zavedit {

void InstallDoorForms() {}

}  // namespace zavedit
