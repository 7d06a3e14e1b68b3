// The small layout widgets the sidebar editors are built from: `InspectorField`, a labelled number
// field with a range, arrow-key step and drag multiplier that also takes arithmetic ("10+5", or
// names its owner defines through an expression context, see ui/format/NumberExpressions.h); `InspectorGridView`, a grid that flows its
// fields into up to three columns of at least 60 points, each as wide as its items need (a narrow grid
// takes fewer columns rather than clip a label); `SidebarDisclosureGroup`, a titled group
// that opens and closes and keeps its open state in the user defaults under a key of its caller;
// and `TipView`, a hint with a close button that stays closed for good ("tpvw." + identifier).
#pragma once

#include <QWidget>

#include "ui/format/SidebarControls.h"

#include <optional>
#include <string>
#include <utility>

class QDoubleSpinBox;
class QGridLayout;
class QLabel;
class QToolButton;
class QVBoxLayout;

namespace pivora {

class InspectorField : public QWidget {
    Q_OBJECT
public:
    struct Options {
        std::optional<std::pair<double, double>> range;  // values are kept inside it
        double dragMultiplier = 0.1;                      // value change per point dragged (times the range's top)
        double keyMultiplier = 0.1;                       // arrow-key step
        int fractionDigits = 2;
    };
    InspectorField(const QString& label, Options options, QWidget* parent = nullptr);

    double value() const;
    // Shows a value without emitting `valueEdited`.
    void setValue(double value);
    // Sets a value as the user would (clamped into the range) and emits `valueEdited`.
    void enterValue(double value);
    // A drag on the label: `points` of horizontal travel.
    void beginDrag();
    void dragBy(double points);
    void endDrag();
    QLabel* label() const { return m_label; }
    QDoubleSpinBox* spinBox() const { return m_box; }
    // Constant definitions ("const W = 2.0;...") whose names typed expressions may use.
    void setExpressionContext(const std::string& context);

signals:
    void valueEdited(double value);
    void dragStarted();
    void dragEnded();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Options m_options;
    QLabel* m_label = nullptr;
    QDoubleSpinBox* m_box = nullptr;
    bool m_updating = false;
    std::optional<double> m_dragOrigin;
};

class InspectorGridView : public QWidget {
    Q_OBJECT
public:
    explicit InspectorGridView(QWidget* parent = nullptr);
    void addItem(QWidget* item);
    int columnCount() const { return m_columns; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void relayout();
    QGridLayout* m_grid = nullptr;
    QList<QWidget*> m_items;
    int m_columns = 3;
};

// A chevron section whose open state lives in the user defaults under its caller's key.
class SidebarDisclosureGroup : public ChevronSidebarView {
    Q_OBJECT
public:
    SidebarDisclosureGroup(const QString& title, const QString& help, std::string defaultsKey, bool defaultExpanded,
                           QWidget* parent = nullptr);
    QWidget* contentArea() const { return content(); }
    QVBoxLayout* contentLayout() const { return m_contentLayout; }
    QToolButton* titleButton() const { return headerButton(); }

private:
    QVBoxLayout* m_contentLayout = nullptr;
};

class TipView : public QWidget {
    Q_OBJECT
public:
    TipView(std::string identifier, const QString& text, QWidget* parent = nullptr);
    static bool isDismissed(const std::string& identifier);
    void dismiss();
    bool isShowing() const { return !m_justDismissed && !isDismissed(m_identifier); }

private:
    std::string m_identifier;
    bool m_justDismissed = false;
};

}  // namespace pivora
