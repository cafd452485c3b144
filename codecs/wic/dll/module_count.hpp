#pragma once
// What DllCanUnloadNow answers from: the live objects of the DLL and the class factory
// locks. This count is the one piece of state the module keeps beyond any call, because
// COM asks about the module as a whole.

namespace qrbwic {

void objectCreated();
void objectDestroyed();
// True while an object of the DLL lives or a factory lock is held.
bool moduleInUse();

} // namespace qrbwic
