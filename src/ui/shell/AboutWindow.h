// The About window: the application's icon, name and version, a "Get help" button and one line of
// system information that users copy into support requests (system version, graphics devices,
// memory, processor cores, machine model). Made by the application delegate on first use and reused.
#pragma once

#include <cstdint>
#include <string>

#include <QWidget>

class QLabel;
class QPushButton;

namespace pivora {

class AboutWindow : public QWidget {
    Q_OBJECT
public:
    explicit AboutWindow(const std::string& shortVersion, QWidget* parent = nullptr);

    // "Version " followed by the short version (nothing after the space without one).
    static std::string versionText(const std::string& shortVersion);
    // The parts joined with "," and no space: "<system> <version>", the graphics device names
    // (", " between them), "<n>Gb", "<n> cores", the model. A part that is not known is left out
    // rather than left empty.
    static std::string systemLine(const std::string& systemName, const std::string& systemVersion,
                                  const std::string& graphicsDeviceNames, std::int64_t memoryGiB, int processorCount,
                                  const std::string& model);
    // The line for this machine.
    static std::string currentSystemLine();
    // The distribution's version as it names it: its point release (Debian's "12.11") when the file
    // holding it gives one, else the os-release VERSION_ID ("12"), else nothing.
    static std::string distributionVersion(const std::string& pointReleaseText, const std::string& osReleaseText);

    QLabel* versionLabel() const { return version_; }
    QLabel* systemLabel() const { return system_; }
    QPushButton* helpButton() const { return help_; }

private:
    QLabel* version_ = nullptr;
    QLabel* system_ = nullptr;
    QPushButton* help_ = nullptr;
};

}  // namespace pivora
