// The one place where the running application plugs its areas into each other. The document state,
// the document hub and the document services call out through hooks (StateHooks, the hub's
// controller factories and media readers, DocumentServiceHooks, ScreenVideoSourceMetadata's reader)
// so that lower layers never link the areas above them; start-up installs every production hook
// here, before the first document is made. Tests that start the application go through the same
// function, so a hook that only a test installs cannot hide a missing one.
#pragma once

#include <optional>
#include <string>
#include <vector>

class QFileDialog;
class QWidget;

namespace pivora {

// Installs every production hook. Idempotent; main thread, before the first document.
void installApplicationWiring();

// The names of the production hooks that are empty right now ("StateHooks.applicationVersion", …);
// empty once installApplicationWiring has run. Start-up logs any that are missing.
std::vector<std::string> missingApplicationHooks();

// The folder the application's resources are read from: $PIVORA_RESOURCE_DIR when set, else
// "share/pivora" beside the executable's folder when it exists, else the build's resource folder.
std::string applicationResourceFolder();

// The version written into every saved document.
std::string applicationVersionString();

// Asks the user where a missing movie went: a "Where is <file name>?" file chooser limited to the
// movie and sound types the media layer opens. None when the user cancels. The devices' screen
// services use it to relink a moved screen video.
std::optional<std::string> askWhereMissingFileIs(const std::string& fileName);
// The chooser that question shows (not yet open); the caller owns it.
QFileDialog* makeWhereIsDialog(const std::string& fileName, QWidget* parent);

}  // namespace pivora
