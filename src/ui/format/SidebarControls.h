// The building blocks every page of the format sidebar is made of:
//
// - `sidebarSymbol`: the icon for a symbol name the sidebar uses ("camera", "trash", ...), from the
//   desktop's icon theme; one table maps the names.
// - `SidebarLabel`: a symbol and a title; animatable labels carry the green "A" badge.
// - `ChevronSidebarView`: a collapsible section whose open state lives with its owner (a getter and
//   a setter), so that panels keep it in "sbpanels" and device sections per device.
// - `SidebarNavigationHeader`: the back button and title of a sub-page, with room for a menu.
// - `SidebarActionButton` and `SidebarDeleteButton`: the page's action buttons, their shortcut shown
//   as text in the label.
// - `SidebarPopupButton`: a pop-up of titled options, some of which can be shown but not chosen.
// - `ColorWell`: a colour swatch with a menu of preset colours and a colour picker.
//
// Widgets own their children through Qt's parent tree; none keeps document data. Main thread only.
#pragma once

#include <QComboBox>
#include <QFrame>
#include <QPushButton>
#include <QToolButton>
#include <QVariant>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Color.h"
#include "util/Binding.h"
#include "util/ColorPickerPresets.h"

class QLabel;
class QVBoxLayout;

namespace pivora {

QIcon sidebarSymbol(const QString& name);

class SidebarLabel : public QWidget {
    Q_OBJECT
public:
    SidebarLabel(const QString& symbol, const QString& title, bool animatable = false, QWidget* parent = nullptr);
    QString title() const;
    bool isAnimatable() const { return m_animatable; }

private:
    QLabel* m_title = nullptr;
    bool m_animatable = false;
};

class ChevronSidebarView : public QWidget {
    Q_OBJECT
public:
    ChevronSidebarView(QWidget* label, std::function<bool()> isShown, std::function<void(bool)> setShown,
                       int contentBottomInset = 10, bool hideDivider = false, QWidget* parent = nullptr);
    // The content is built when the section first opens and kept while it lives.
    void setContentFactory(std::function<QWidget*()> factory);
    // Builds the content now, open or closed (a section whose owner fills it at once).
    void buildContent();
    QWidget* content() const { return m_content; }
    QWidget* label() const { return m_label; }
    bool isExpanded() const;
    void setExpanded(bool expanded);
    void toggle() { setExpanded(!isExpanded()); }
    // Reads the open state again (after it changed elsewhere).
    void refresh();
    QToolButton* headerButton() const { return m_header; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<bool()> m_isShown;
    std::function<void(bool)> m_setShown;
    std::function<QWidget*()> m_factory;
    QWidget* m_label = nullptr;
    QToolButton* m_header = nullptr;
    QWidget* m_body = nullptr;
    QVBoxLayout* m_bodyLayout = nullptr;
    QWidget* m_content = nullptr;
};

class SidebarNavigationHeader : public QWidget {
    Q_OBJECT
public:
    SidebarNavigationHeader(const QString& title, std::function<void()> back, QWidget* trailing = nullptr,
                            QWidget* parent = nullptr);
    QString title() const;
    QToolButton* backButton() const { return m_back; }

private:
    QLabel* m_title = nullptr;
    QToolButton* m_back = nullptr;
};

class SidebarActionButton : public QPushButton {
    Q_OBJECT
public:
    enum class Role { regular, destructive };
    SidebarActionButton(const QString& title, const QString& symbol, const QString& shortcutText, const QString& help,
                        Role role = Role::regular, QWidget* parent = nullptr);
    QString title() const { return m_title; }

private:
    QString m_title;
};

// "Delete …" with the trash symbol, "⌫" and the help "Delete ⌫".
SidebarActionButton* makeSidebarDeleteButton(const QString& title, QWidget* parent = nullptr);

// Inside `root`, the wheel over a choice, number or slider control that has not been clicked into
// scrolls the sidebar instead of changing the value under the pointer (a turn of the wheel on the
// way down the sidebar must not switch a background to "Video"). A control with the focus turns as
// usual. The guard lives as long as `root`.
void scrollOverUnfocusedControls(QWidget* root);

class SidebarPopupButton : public QComboBox {
    Q_OBJECT
public:
    struct Option {
        QString title;
        QVariant value;
        bool enabled = true;
    };
    explicit SidebarPopupButton(QWidget* parent = nullptr);
    void setOptions(const std::vector<Option>& options);
    // Shows a value without reporting it; an unknown value shows no option.
    void setCurrentValue(const QVariant& value);
    QVariant currentValue() const;
    // Chooses an option as the user would; disabled options cannot be chosen.
    bool choose(const QVariant& value);

signals:
    void valueChosen(const QVariant& value);

private:
    bool m_updating = false;
};

class ColorWell : public QToolButton {
    Q_OBJECT
public:
    explicit ColorWell(QWidget* parent = nullptr);
    // An absent colour shows as clear.
    void setColor(std::optional<Color> color);
    std::optional<Color> color() const { return m_color; }
    void setPresets(const ColorPickerPresets& presets);
    const ColorPickerPresets& presets() const { return m_presets; }
    void setAllowsTransparency(bool allows) { m_allowsTransparency = allows; }
    // Picks a colour as the user would (from a preset or the picker).
    void chooseColor(const Color& color);

signals:
    void colorChosen(const pivora::Color& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void showPicker();
    void rebuildMenu();
    std::optional<Color> m_color;
    ColorPickerPresets m_presets;
    bool m_allowsTransparency = false;
};

}  // namespace pivora
