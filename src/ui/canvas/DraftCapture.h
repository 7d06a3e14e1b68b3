// Draft capture: a quick movie of what the canvas shows, for a draft without a proper export. Switching
// it on restarts every screen video from its first frame and then records the canvas 60 times a
// second into an H.264 movie (through the media layer's VideoWriter) until it is switched off; the
// movie keeps the size of the first picture taken. The recorder belongs to the canvas and records one
// movie at a time; starting again drops the recording in progress. Main thread only.
#pragma once

#include <QObject>
#include <QImage>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

namespace pivora {

class Shared;
class VideoWriter;

class DraftCaptureRecorder : public QObject {
    Q_OBJECT
public:
    using FrameSource = std::function<QImage()>;

    explicit DraftCaptureRecorder(QObject* parent = nullptr);
    ~DraftCaptureRecorder() override;

    // "Pivora Draft <date> at <time>.mp4" in the user's movie folder.
    static std::filesystem::path defaultDestination();

    // Restarts the screen videos of the document's shown devices and starts recording pictures of
    // `frames` at 60 per second into `destination`. Throws pivora::Error with a sentence when there is
    // nothing to record (an empty picture) or the movie cannot be made.
    void start(const std::shared_ptr<Shared>& shared, FrameSource frames, const std::filesystem::path& destination);
    // Finishes the movie; the file written, none when nothing was recording. Throws pivora::Error.
    std::optional<std::filesystem::path> stop();
    bool isRecording() const { return writer_ != nullptr; }
    std::int64_t framesRecorded() const { return frames_; }

signals:
    // A frame could not be recorded; the recording has stopped and its file is gone.
    void failed(const QString& sentence);

private:
    void captureFrame();

    FrameSource source_;
    std::unique_ptr<VideoWriter> writer_;
    std::filesystem::path destination_;
    QSize size_;
    QTimer timer_;
    std::int64_t frames_ = 0;
};

}  // namespace pivora
