// The model of a device's 3D-label panel in the sidebar. It is bound to one document hub and one
// device id and keeps no label values of its own: every getter reads the device's current label
// store (looked up afresh each time, so a store made, replaced or dropped elsewhere is seen at the
// next read) and every setter writes through the store's own operations, which lay the labels out
// and register their undo steps. `changed` is sent whenever the device's store announces a change
// ("rs.labelStoreUpdated"), so the panel reads again.
//
// Without a store the getters give fixed defaults and the setters change nothing; the first click on
// a label position makes the store through the canvas (`storeForEditing`). Main thread only.
#pragma once

#include <QObject>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/Color.h"
#include "platform/foundation/NotificationCenter.h"

namespace pivora {

class SceneLabel;
class SceneLabelStore;
class Shared;

// The user default that holds the colour last given to all labels, as a keyed archive.
inline constexpr const char* globalLabelColorKey = "globalLabelColor";
std::optional<Color> storedGlobalLabelColor();
void storeGlobalLabelColor(const Color& color);
// Gives every label of the store (empty ones too) the colour, each as its own "Change Label" step
// on a recoloured copy, then makes the colour the user's label colour.
void applyColorToAllLabels(SceneLabelStore* store, const Color& color);

// The installed font names offered for labels: hidden names (starting with ".") left out, sorted
// case-insensitively. Built once per process.
const std::vector<std::string>& labelFontNames();
// The family and style of a listed name (for drawing it in its own face); empty when not listed.
std::pair<std::string, std::string> labelFontFamilyAndStyle(const std::string& name);
// The names containing the search text (trimmed; case-insensitive), in list order; all for none.
std::vector<std::string> filterLabelFontNames(const std::vector<std::string>& names, const std::string& searchText);

class SceneLabelSidebarModel : public QObject {
    Q_OBJECT
public:
    static constexpr double defaultFontSize = 22.5;
    static constexpr const char* defaultFontName = "HelveticaNeue-Bold";

    SceneLabelSidebarModel(std::shared_ptr<Shared> shared, std::string deviceID, QObject* parent = nullptr);

    const std::shared_ptr<Shared>& shared() const { return m_shared; }
    const std::string& deviceID() const { return m_deviceID; }

    // The device's current store; null when it has no device state or no store.
    std::shared_ptr<SceneLabelStore> store() const;
    // The first label, in the store's position order, with text: size, font and colour come from it.
    std::shared_ptr<SceneLabel> referenceLabel() const;

    int64_t angle() const;
    void setAngle(int64_t angle);
    double levitation() const;
    void setLevitation(double levitation);
    double fontSize() const;
    void setFontSize(double size);
    std::string fontName() const;
    void setFontName(const std::string& name);
    Color color() const;
    void setColor(const Color& color);
    void clearAll();
    bool hasText(const std::string& position) const;
    // The store, or one the canvas makes around the device; null without canvas or shown device.
    std::shared_ptr<SceneLabelStore> storeForEditing() const;

signals:
    void changed();

private:
    std::shared_ptr<Shared> m_shared;
    std::string m_deviceID;
    NotificationObserverBag m_observerBag;
};

}  // namespace pivora
