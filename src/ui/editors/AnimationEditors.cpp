#include "ui/editors/AnimationEditors.h"

#include "timeline/TimelineKeyframeValue.h"
#include "ui/camera/SidebarLayoutHelpers.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include <cmath>

namespace pivora {

QIcon easingCurveIcon(const Easing& easing) {
    const auto points = controlPoints(easing.function);
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // The unit square with y up, inset so that overshooting curves ("Back") stay visible.
    auto at = [](double x, double y) { return QPointF(4 + x * 24, 26 - y * 20); };
    QPainterPath path(at(0, 0));
    path.cubicTo(at(points[0], points[1]), at(points[2], points[3]), at(1, 1));
    painter.setPen(QPen(QColor(120, 120, 120), 2.4, Qt::SolidLine, Qt::RoundCap));
    painter.drawPath(path);
    return QIcon(pixmap);
}

namespace {

// The catalogue in its groups, a separator between groups; each entry's data is the easing's name.
void addEasingCatalogue(QComboBox& box) {
    std::optional<EasingGroup> group;
    for (const auto& easing : Easing::catalogue()) {
        if (group && *group != easing->group) box.insertSeparator(box.count());
        group = easing->group;
        box.addItem(easingCurveIcon(*easing), QString::fromStdString(easing->friendlyName),
                    QString::fromStdString(easing->name));
    }
}

}  // namespace

// ---- EasingPickerView --------------------------------------------------------------------------

EasingPickerView::EasingPickerView(std::function<InspectableItems()> items, std::function<void(EasingRef)> previewEasing,
                                   std::function<void()> changed, QWidget* parent)
    : QComboBox(parent), m_items(std::move(items)), m_preview(std::move(previewEasing)), m_changed(std::move(changed)) {
    setObjectName("easingPicker");
    setIconSize(QSize(16, 16));
    connect(this, &QComboBox::activated, this, [this](int index) {
        if (m_updating || index < 0) return;
        const QString name = itemData(index).toString();
        if (name.isEmpty()) return;
        if (m_preview) m_preview(nullptr);
        chooseEasing(Easing::named(name.toStdString()));
    });
    // The highlighted entry of the open menu is previewed on the canvas.
    connect(this, &QComboBox::highlighted, this, [this](int index) {
        const QString name = itemData(index).toString();
        if (m_preview && !name.isEmpty()) m_preview(Easing::named(name.toStdString()));
    });
    refresh();
}

void EasingPickerView::chooseEasing(const EasingRef& easing) {
    if (!easing) return;
    for (const auto& item : m_items ? m_items() : InspectableItems{}) item->easing = easing;
    if (m_changed) m_changed();
    refresh();
}

void EasingPickerView::refresh() {
    m_updating = true;
    clear();
    const auto items = m_items ? m_items() : InspectableItems{};
    std::optional<std::string> shared;
    bool mixed = false;
    for (const auto& item : items) {
        const std::string name = item->easing ? item->easing->name : Easing::defaultName();
        if (!shared) shared = name;
        else if (*shared != name) mixed = true;
    }
    auto* model = qobject_cast<QStandardItemModel*>(this->model());
    if (mixed) {
        addItem(mixedTitle);
        if (model) model->item(0)->setFlags(model->item(0)->flags() & ~(Qt::ItemIsEnabled | Qt::ItemIsSelectable));
    }
    addEasingCatalogue(*this);
    if (mixed) setCurrentIndex(0);
    else if (shared) setCurrentIndex(findData(QString::fromStdString(*shared)));
    else setCurrentIndex(-1);
    setEnabled(!items.empty());
    m_updating = false;
}

// ---- SingleEasingPickerView -------------------------------------------------------------------

SingleEasingPickerView::SingleEasingPickerView(Binding<EasingRef> easing, std::function<void()> changed, QWidget* parent)
    : QComboBox(parent), m_easing(std::move(easing)), m_changed(std::move(changed)) {
    setObjectName("singleEasingPicker");
    setIconSize(QSize(16, 16));
    addEasingCatalogue(*this);
    connect(this, &QComboBox::activated, this, [this](int index) {
        if (m_updating || index < 0) return;
        const QString name = itemData(index).toString();
        if (!name.isEmpty()) chooseEasing(Easing::named(name.toStdString()));
    });
    refresh();
}

void SingleEasingPickerView::chooseEasing(const EasingRef& easing) {
    if (!easing) return;
    m_easing.write(easing);
    if (m_changed) m_changed();
    refresh();
}

void SingleEasingPickerView::refresh() {
    m_updating = true;
    const auto easing = m_easing();
    setCurrentIndex(easing ? findData(QString::fromStdString(easing->name)) : -1);
    m_updating = false;
}

// ---- AnimationTimingControls -------------------------------------------------------------------

AnimationTimingControls::AnimationTimingControls(Binding<double> duration, Binding<bool> isJumpcut,
                                                 std::function<void()> propsChanged, QWidget* parent)
    : QWidget(parent),
      m_durationBinding(std::move(duration)),
      m_jumpCutBinding(std::move(isJumpcut)),
      m_propsChanged(std::move(propsChanged)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    InspectorField::Options options;
    options.range = std::make_pair(0.1, 10.0);
    options.dragMultiplier = 0.1;
    options.keyMultiplier = 0.1;
    options.fractionDigits = 2;
    m_duration = new InspectorField("Dur", options, this);
    m_duration->setObjectName("duration");
    connect(m_duration, &InspectorField::valueEdited, this, [this](double seconds) {
        if (m_durationBinding() == seconds) return;
        m_durationBinding.write(seconds);
        if (m_propsChanged) m_propsChanged();
    });
    row->addWidget(m_duration, 1);
    m_jumpCut = new QCheckBox("Jump Cut", this);
    m_jumpCut->setObjectName("jumpCut");
    connect(m_jumpCut, &QCheckBox::toggled, this, [this](bool on) {
        if (m_jumpCutBinding() == on) return;
        m_jumpCutBinding.write(on);
        if (m_propsChanged) m_propsChanged();
    });
    row->addWidget(m_jumpCut);
    refresh();
}

void AnimationTimingControls::refresh() {
    m_duration->setValue(m_durationBinding());
    const QSignalBlocker blocker(m_jumpCut);
    m_jumpCut->setChecked(m_jumpCutBinding());
}

// ---- AnimationSidebarEditor --------------------------------------------------------------------

AnimationSidebarEditor::AnimationSidebarEditor(std::function<InspectableItems()> items,
                                               std::function<void(EasingRef)> previewEasing,
                                               std::function<void()> propsChanged, QWidget* parent)
    : QWidget(parent), m_items(std::move(items)), m_propsChanged(std::move(propsChanged)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_picker = new EasingPickerView(m_items, std::move(previewEasing), m_propsChanged, this);
    column->addWidget(m_picker);
    refresh();
}

void AnimationSidebarEditor::refresh() {
    m_picker->refresh();
    const auto items = m_items ? m_items() : InspectableItems{};
    const auto single = items.size() == 1 ? items.front() : nullptr;
    if (single != m_timedItem.lock() || (!single && m_timing)) {
        delete m_timing;
        m_timing = nullptr;
        m_timedItem = single;
        if (single) {
            std::weak_ptr<TimelineInspectableKeyframe> weak = single;
            m_timing = new AnimationTimingControls(
                {[weak] {
                     auto item = weak.lock();
                     return item ? item->duration.get() : 1.0;
                 },
                 [weak](const double& seconds) {
                     if (auto item = weak.lock()) item->duration = seconds;
                 }},
                {[weak] {
                     auto item = weak.lock();
                     return item && item->isJumpcut.get();
                 },
                 [weak](const bool& on) {
                     if (auto item = weak.lock()) item->isJumpcut = on;
                 }},
                m_propsChanged, this);
            layout()->addWidget(m_timing);
        }
    }
    if (m_timing) m_timing->refresh();
}

}  // namespace pivora
