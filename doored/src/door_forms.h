// The door forms of the key source and the output sink, installed for a
// remote session so that everything that reads io::Keys() or writes
// io::Sink() serves the caller and the local screen at once.
#pragma once

namespace zav::doored {

void InstallDoorForms();

}  // namespace zav::doored
