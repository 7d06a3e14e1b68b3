#include "ui/scene/SceneNodeEditors.h"

#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPainter>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

#include "platform/foundation/UserDefaults.h"

#include <nlohmann/json.hpp>
#include "platform/scenegraph/Geometry.h"
#include "platform/scenegraph/Material.h"
#include "platform/scenegraph/Node.h"
#include "platform/scenegraph/Shapes.h"
#include "ui/format/SidebarControls.h"

namespace pivora {

namespace {

constexpr const char* kStepKey = "step";
constexpr double kDefaultStep = 0.01;
constexpr double kUnbounded = 1e9;

QDoubleSpinBox* numberField(QWidget* parent, int decimals = 3) {
    QDoubleSpinBox* field = new QDoubleSpinBox(parent);
    field->setFocusPolicy(Qt::StrongFocus);
    field->setRange(-kUnbounded, kUnbounded);
    field->setDecimals(decimals);
    field->setButtonSymbols(QAbstractSpinBox::NoButtons);
    field->setKeyboardTracking(false);
    return field;
}

QSpinBox* integerField(QWidget* parent) {
    QSpinBox* field = new QSpinBox(parent);
    field->setFocusPolicy(Qt::StrongFocus);
    field->setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    field->setButtonSymbols(QAbstractSpinBox::NoButtons);
    field->setKeyboardTracking(false);
    return field;
}

// A 0...1 slider over an integer control.
QSlider* unitSlider(QWidget* parent) {
    auto* slider = new QSlider(Qt::Horizontal, parent);
    slider->setRange(0, 1000);
    return slider;
}
double sliderValue(const QSlider* slider) { return slider->value() / 1000.0; }
void showSliderValue(QSlider* slider, double value) {
    const QSignalBlocker blocker(slider);
    slider->setValue(int(std::lround(std::clamp(value, 0.0, 1.0) * 1000)));
}

void showNumber(QDoubleSpinBox* field, double value) {
    if (field->hasFocus()) return;
    const QSignalBlocker blocker(field);
    field->setValue(value);
}

// The strip under a component field: a bar that scrubs the value while dragged across.
class DragStrip : public QWidget {
public:
    DragStrip(EditProperty* owner) : QWidget(owner), m_owner(owner) {
        setFixedHeight(10);
        setCursor(Qt::SizeHorCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), palette().color(QPalette::WindowText));
    }
    void mousePressEvent(QMouseEvent* event) override {
        m_origin = event->position().x();
        m_owner->dragChanged(0, event->modifiers());
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        if (event->buttons() & Qt::LeftButton) m_owner->dragChanged(event->position().x() - m_origin, event->modifiers());
    }

private:
    EditProperty* m_owner;
    double m_origin = 0;
};

}  // namespace

double sceneNodeDragStep() {
    const auto stored = UserDefaults::standard().object(kStepKey);
    return stored && stored->is_number() ? stored->get<double>() : kDefaultStep;
}

void setSceneNodeDragStep(double step) { UserDefaults::standard().setDouble(kStepKey, step); }

double scrubbedValue(double value, double translation, double lastTranslation, double step,
                     Qt::KeyboardModifiers modifiers) {
    const bool command = modifiers & Qt::ControlModifier, shift = modifiers & Qt::ShiftModifier;
    const double factor = command && shift ? 0.1 : shift ? 10 : 1;
    const double delta = factor * step;
    return translation > lastTranslation ? value + delta : value - delta;
}

// ---- one component -----------------------------------------------------------------------------

EditProperty::EditProperty(const QString& name, std::function<double()> get, std::function<void(double)> set,
                           QWidget* parent)
    : QWidget(parent), m_get(std::move(get)), m_set(std::move(set)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(name, this));
    m_field = numberField(this);
    m_field->setObjectName(name);
    row->addWidget(m_field, 1);
    column->addLayout(row);
    m_strip = new DragStrip(this);
    column->addWidget(m_strip);
    connect(m_field, &QDoubleSpinBox::valueChanged, this, [this](double value) { m_set(value); });
    refresh();
}

void EditProperty::refresh() { showNumber(m_field, m_get()); }

void EditProperty::dragChanged(double translation, Qt::KeyboardModifiers modifiers) {
    m_set(scrubbedValue(m_get(), translation, m_lastValue, sceneNodeDragStep(), modifiers));
    m_lastValue = translation;
    refresh();
}

// ---- one group ---------------------------------------------------------------------------------

Edit3DProperties::Edit3DProperties(const QString& name, Getter x, Setter setX, Getter y, Setter setY, Getter z,
                                   Setter setZ, QWidget* parent)
    : QWidget(parent) {
    setObjectName(name);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto* header = new QHBoxLayout;
    auto* title = new QLabel(name, this);
    header->addWidget(title, 1);
    header->addWidget(new QLabel("Step", this));
    m_step = numberField(this, 4);
    m_step->setObjectName("step");
    m_step->setMaximumWidth(80);
    header->addWidget(m_step);
    column->addLayout(header);
    auto* components = new QHBoxLayout;
    m_components[0] = new EditProperty("x", std::move(x), std::move(setX), this);
    m_components[1] = new EditProperty("y", std::move(y), std::move(setY), this);
    m_components[2] = new EditProperty("z", std::move(z), std::move(setZ), this);
    for (auto* component : m_components) components->addWidget(component);
    column->addLayout(components);

    connect(m_step, &QDoubleSpinBox::valueChanged, this, [](double step) { setSceneNodeDragStep(step); });
    // One step for every group, here and in later launches.
    QPointer<QDoubleSpinBox> field(m_step);
    m_stepObserver = UserDefaults::standard().observe(kStepKey, [field](const auto&) {
        if (field) showNumber(field, sceneNodeDragStep());
    });
    refresh();
}

void Edit3DProperties::refresh() {
    showNumber(m_step, sceneNodeDragStep());
    for (auto* component : m_components) component->refresh();
}

// ---- box and floor -----------------------------------------------------------------------------

BoxEditor::BoxEditor(std::shared_ptr<BoxGeometry> box, std::function<void()> changed, QWidget* parent)
    : QWidget(parent), m_box(std::move(box)) {
    setObjectName("boxEditor");
    auto* rows = new QVBoxLayout(this);
    rows->setContentsMargins(0, 0, 0, 0);
    auto* box1 = new QHBoxLayout;
    box1->addWidget(new QLabel("Chamfer radius", this));
    auto* chamfer = unitSlider(this);
    chamfer->setObjectName("chamferRadius");
    box1->addWidget(chamfer, 1);
    box1->addWidget(new QLabel("Segments", this));
    auto* segments = integerField(this);
    segments->setObjectName("chamferSegments");
    box1->addWidget(segments);
    rows->addLayout(box1);
    auto b = m_box;
    connect(chamfer, &QSlider::valueChanged, this, [b, chamfer, changed] {
        b->setChamferRadius(sliderValue(chamfer));
        changed();
    });
    connect(segments, &QSpinBox::valueChanged, this, [b, changed](int n) {
        b->setChamferSegmentCount(n);
        changed();
    });
    m_refreshers.push_back([b, chamfer, segments] {
        showSliderValue(chamfer, b->chamferRadius());
        const QSignalBlocker blocker(segments);
        segments->setValue(b->chamferSegmentCount());
    });

    struct RealField {
        const char* name;
        double (BoxGeometry::*get)() const;
        void (BoxGeometry::*set)(double);
    };
    auto* sides = new QHBoxLayout;
    for (const RealField& f : {RealField{"W", &BoxGeometry::width, &BoxGeometry::setWidth},
                               RealField{"H", &BoxGeometry::height, &BoxGeometry::setHeight},
                               RealField{"L", &BoxGeometry::length, &BoxGeometry::setLength}}) {
        sides->addWidget(new QLabel(f.name, this));
        auto* field = numberField(this);
        field->setObjectName(f.name);
        sides->addWidget(field, 1);
        connect(field, &QDoubleSpinBox::valueChanged, this, [b, f, changed](double v) {
            ((*b).*f.set)(v);
            changed();
        });
        m_refreshers.push_back([b, f, field] { showNumber(field, ((*b).*f.get)()); });
    }
    rows->addLayout(sides);

    struct IntField {
        const char* name;
        int (BoxGeometry::*get)() const;
        void (BoxGeometry::*set)(int);
    };
    auto* counts = new QHBoxLayout;
    for (const IntField& f : {IntField{"Ws", &BoxGeometry::widthSegmentCount, &BoxGeometry::setWidthSegmentCount},
                              IntField{"Hs", &BoxGeometry::heightSegmentCount, &BoxGeometry::setHeightSegmentCount},
                              IntField{"Ls", &BoxGeometry::lengthSegmentCount, &BoxGeometry::setLengthSegmentCount}}) {
        counts->addWidget(new QLabel(f.name, this));
        auto* field = integerField(this);
        field->setObjectName(f.name);
        counts->addWidget(field, 1);
        connect(field, &QSpinBox::valueChanged, this, [b, f, changed](int n) {
            ((*b).*f.set)(n);
            changed();
        });
        m_refreshers.push_back([b, f, field] {
            const QSignalBlocker blocker(field);
            field->setValue(((*b).*f.get)());
        });
    }
    rows->addLayout(counts);
    refresh();
}

void BoxEditor::refresh() {
    for (const auto& refresh : m_refreshers) refresh();
}

FloorEditor::FloorEditor(std::shared_ptr<FloorGeometry> floor, std::function<void()> changed, QWidget* parent)
    : QWidget(parent), m_floor(std::move(floor)) {
    setObjectName("floorEditor");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto* header = new QLabel("Floor", this);
    QFont bold = header->font();
    bold.setBold(true);
    header->setFont(bold);
    column->addWidget(header);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel("Reflectivity", this));
    m_reflectivity = unitSlider(this);
    row->addWidget(m_reflectivity, 1);
    column->addLayout(row);
    connect(m_reflectivity, &QSlider::valueChanged, this, [this, changed] {
        m_floor->setReflectivity(sliderValue(m_reflectivity));
        changed();
    });
    refresh();
}

void FloorEditor::refresh() { showSliderValue(m_reflectivity, m_floor->reflectivity()); }

// ---- the node editor ---------------------------------------------------------------------------

std::shared_ptr<Material> EditObjectView::material(Node& node) {
    auto geometry = node.geometry();
    if (!geometry) {
        geometry = Geometry::make({}, {});
        node.setGeometry(geometry);
    }
    if (!geometry->firstMaterial()) {
        auto material = Material::make();
        material->diffuse()->setContents(Color::white(1));
        auto materials = geometry->materials();
        materials.insert(materials.begin(), material);
        geometry->setMaterials(std::move(materials));
    }
    return geometry->firstMaterial();
}

EditObjectView::EditObjectView(std::shared_ptr<Node> selectedNode, QWidget* parent)
    : QWidget(parent), m_node(std::move(selectedNode)) {
    setObjectName("editObjectView");
    // Number fields turn with the wheel only once focused; before that the wheel scrolls the page.
    scrollOverUnfocusedControls(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 10, 10, 10);
    connect(this, &EditObjectView::nodeChanged, this, [this] { refresh(); });
    rebuild();
}

void EditObjectView::setSelectedNode(std::shared_ptr<Node> node) {
    m_node = std::move(node);
    rebuild();
}

void EditObjectView::rebuild() {
    delete m_content;
    m_content = new QWidget(this);
    layout()->addWidget(m_content);
    m_box = nullptr;
    m_floor = nullptr;
    m_nameEdited = false;
    if (!m_node) return;
    auto* form = new QVBoxLayout(m_content);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(10);
    std::weak_ptr<Node> weak = m_node;
    auto node = [weak] { return weak.lock(); };
    auto changed = [this] { emit nodeChanged(); };

    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(new QLabel("Node Name", m_content));
    m_name = new QLineEdit(m_content);
    m_name->setObjectName("nodeName");
    nameRow->addWidget(m_name, 1);
    form->addLayout(nameRow);
    connect(m_name, &QLineEdit::textEdited, this, [this, node, changed](const QString& text) {
        m_nameEdited = true;
        if (auto n = node()) n->setName(text.toStdString());
        changed();
    });

    m_title = new QLabel(m_content);
    QFont large = m_title->font();
    large.setPointSizeF(large.pointSizeF() * 2);
    large.setBold(true);
    m_title->setFont(large);
    form->addWidget(m_title);

    // Position, scale and rotation (radians, as the node holds them), one component at a time.
    using Vec = glm::vec3;
    struct Group {
        const char* name;
        std::function<Vec(const Node&)> get;
        std::function<void(Node&, const Vec&)> set;
    };
    const Group groups[] = {
        {"Position", [](const Node& n) { return n.position(); }, [](Node& n, const Vec& v) { n.setPosition(v); }},
        {"Scale", [](const Node& n) { return n.scale(); }, [](Node& n, const Vec& v) { n.setScale(v); }},
        {"Rotation", [](const Node& n) { return n.eulerAngles(); }, [](Node& n, const Vec& v) { n.setEulerAngles(v); }},
    };
    for (int g = 0; g < 3; ++g) {
        const Group group = groups[g];
        auto getter = [node, group](int i) {
            return [node, group, i] {
                auto n = node();
                return n ? double(group.get(*n)[i]) : 0.0;
            };
        };
        auto setter = [node, group, changed](int i) {
            return [node, group, i, changed](double value) {
                auto n = node();
                if (!n) return;
                Vec v = group.get(*n);
                v[i] = float(value);
                group.set(*n, v);
                changed();
            };
        };
        m_groups[g] = new Edit3DProperties(group.name, getter(0), setter(0), getter(1), setter(1), getter(2), setter(2),
                                           m_content);
        form->addWidget(m_groups[g]);
    }
    auto* hint = new QLabel("Hold Ctrl or Ctrl+Shift for sensitivity", m_content);
    QFont caption = hint->font();
    caption.setPointSizeF(std::max(6.0, caption.pointSizeF() - 2));
    hint->setFont(caption);
    QPalette faded = hint->palette();
    QColor text = faded.color(QPalette::WindowText);
    text.setAlphaF(0.5);
    faded.setColor(QPalette::WindowText, text);
    hint->setPalette(faded);
    form->addWidget(hint);

    auto* materials = new QGroupBox("Materials", m_content);
    auto* materialRows = new QFormLayout(materials);
    materialRows->addRow(new QLabel("Heyo", materials));
    m_color = new ColorWell(materials);
    m_color->setAllowsTransparency(true);
    materialRows->addRow("Color", m_color);
    connect(m_color, &ColorWell::colorChosen, this, [node, changed](const Color& color) {
        if (auto n = node()) material(*n)->diffuse()->setContents(color);
        changed();
    });
    m_metalness = unitSlider(materials);
    m_roughness = unitSlider(materials);
    materialRows->addRow("Metalness", m_metalness);
    materialRows->addRow("Roughness", m_roughness);
    connect(m_metalness, &QSlider::valueChanged, this, [this, node, changed] {
        if (auto n = node()) material(*n)->metalness()->setIntensity(sliderValue(m_metalness));
        changed();
    });
    connect(m_roughness, &QSlider::valueChanged, this, [this, node, changed] {
        if (auto n = node()) material(*n)->roughness()->setIntensity(sliderValue(m_roughness));
        changed();
    });
    form->addWidget(materials);

    // The geometry's own parameters, decided from its kind now.
    if (auto box = std::dynamic_pointer_cast<BoxGeometry>(m_node->geometry())) {
        m_box = new BoxEditor(box, changed, m_content);
        form->addWidget(m_box);
    } else if (auto floor = std::dynamic_pointer_cast<FloorGeometry>(m_node->geometry())) {
        m_floor = new FloorEditor(floor, changed, m_content);
        form->addWidget(m_floor);
    }
    form->addStretch(1);
    refresh();
}

void EditObjectView::refresh() {
    if (!m_node || !m_name) return;
    if (!m_name->hasFocus()) m_name->setText(QString::fromStdString(m_node->name()));
    m_title->setText(m_node->name().empty() && !m_nameEdited ? "(Node has no name)" : QString::fromStdString(m_node->name()));
    for (auto* group : m_groups)
        if (group) group->refresh();
    // Reading the material makes it when missing, as showing the section does.
    auto mat = material(*m_node);
    const auto contents = mat->diffuse()->contents();
    const Color* color = std::get_if<Color>(&contents);
    m_color->setColor(color ? *color : Color::srgb(0.5, 0, 0.5));
    showSliderValue(m_metalness, mat->metalness()->intensity());
    showSliderValue(m_roughness, mat->roughness()->intensity());
    if (m_box) m_box->refresh();
    if (m_floor) m_floor->refresh();
}

}  // namespace pivora
