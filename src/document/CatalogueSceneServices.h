// What the document services need of the device scene catalogue: its entries, fetching a scene into
// the local scenes folder, and reading a fetched scene document. Built-in scenes are made by the
// application; fetching one writes its document into the scenes folder like a download, so that every
// road that opens a catalogue scene by its file finds one there.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace pivora {

class PivoraState;
struct CatalogueSceneEntry;

// The catalogue in its own order (built-in entries, then downloaded ones).
std::vector<CatalogueSceneEntry> catalogueSceneEntries();
// Makes sure "<scenes folder>/<name>.pivora" exists: a built-in scene is written there, another one is
// downloaded. Throws what the download throws, or pivora::Error when the file cannot be written.
void fetchCatalogueScene(const std::string& name, const std::function<void(double)>& progress);
// The state of a scene document file; a missing file of the scenes folder named after a built-in
// scene gives that scene. Null (after logging) when there is none or it cannot be read.
std::shared_ptr<PivoraState> loadCatalogueSceneFile(const std::string& file);
// Installs the three into DocumentServiceHooks, with the scenes folder, and the refresh that clears
// downloaded scenes once per application version ("0" when empty).
void installCatalogueSceneServices(const std::string& applicationVersion);

}  // namespace pivora
