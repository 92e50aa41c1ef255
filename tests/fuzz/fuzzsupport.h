#pragma once

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace tomekeeper {

class ModelContainer;

// What every fuzz target shares: a Qt application object for the whole run (records and their contexts
// are QObjects that use timers), test-mode folders, and a fresh library in memory per input.
namespace FuzzSupport {

void initialize(int *argc, char ***argv);
QByteArray bytes(const uint8_t *data, size_t size);
std::unique_ptr<ModelContainer> emptyLibrary();

} // namespace FuzzSupport

} // namespace tomekeeper
