#pragma once
// The diagram loader: fetches a station's diagram file and its pictures from the server (one
// GET_FILE at a time, each with its time-out question), or takes a file it is given, then reads
// the file and builds the objects in the window. The thread only reads files, queues requests and
// waits; the objects, their controls and the boxes are made on the window's thread.

#include "mimic/diagram.h"
#include "mimic/diagworker.h"

namespace duve {

// What the loader and the saver do to their window, always on the window's thread.
class DiagramTarget
{
public:
    virtual ~DiagramTarget() = default;
    virtual QObject *windowObject() = 0;
    virtual void setFileBusy(bool busy) = 0;
    // The shared editor window, and the user whose diagram it edits (null: the common one).
    virtual bool isSharedEditor() const = 0;
    virtual QString chosenUser() const = 0;
    virtual ControlList &objects() = 0;
    // Loader: removes every object; colours the diagram; makes an object's control (false: none)
    // and gives the record the control's real bounds; the extent after the load.
    virtual void DeleteControls() = 0;
    virtual void applyBaseColour(uint32_t colour) = 0;
    virtual bool createControl(EQUIP_CONTROL &item) = 0;
    virtual void ApplyDiagramSize(int32_t width, int32_t height) = 0;
    // Saver: the record's properties taken from its control; the diagram's colour and extent.
    virtual void readControl(EQUIP_CONTROL &item) = 0;
    virtual DiagramBase diagramBase() = 0;
    // Saver: true when the text of the objects is taken for writing (edits made later count as new
    // changes); false when that text could not be stored, so the edits are not kept anywhere.
    virtual void setSaved(bool) {}
    // The progress window; a step may count several objects at once.
    virtual void showProgress(const QString &caption, int maximum) = 0;
    virtual void stepProgress(int steps = 1) = 0;
    virtual void hideProgress() = 0;
    // Loader: the objects are being made; the diagram is painted once they all are (a load that
    // stops early ends the hold too).
    virtual void holdObjectPaint(bool) {}
    // Loader: around each batch of objects made.
    virtual void makingObjects(bool /*begin*/) {}
    // Loader: the station's diagram was read whole (true), or refused for its size (false): the
    // window then holds none of it, and a save of that station would put what the window holds
    // in place of the diagram on the server.
    virtual void diagramLoaded(int32_t station, bool whole) = 0;
};

// GET_FILE (30) of a diagram thread: the bare name at 12, requester kind 6, the station at 96.
Control makeDiagramFileRequest(TransportState &state, const QString &name, int32_t station);

class TFormLoad : public DiagramWorker
{
public:
    static constexpr int kRequesterKind = 6;
    static constexpr int kAnswerTimeoutS = 120;
    // Objects made in one synchronised step.
    static constexpr int kBatch = 50;
    // About what one object takes on the window's heap (its control, its record, its entry for
    // screen readers), on a diagram of every kind: the room made ready before the objects.
    static constexpr std::size_t kObjectBytes = 2560;
    // The most objects a diagram may have. The toolkit paints the controls of one panel by
    // recursing once per control in the painted area: a diagram fitted into the window with many
    // more than this overflows the window thread's stack (8 MB) and ends the program.
    static constexpr int kMaxObjects = 10000;
    // The first line of each box that refuses a diagram, an object or a save for passing it: the
    // diagram's object count then (as the loader counts, the sections of the file).
    static QString tooManyObjects(qsizetype count);

    // fileName empty: the loader chooses the station's file and fetches it.
    TFormLoad(MimicState &state, DiagramTarget &window, int32_t station, const QString &fileName);
    ~TFormLoad() override;

    int32_t station() const { return Station; }
    // The answer to this loader's file request: received (or an undefined name) goes on to the
    // next file; a failure in a station's own window asks the operator, the editor goes on.
    void fileAnswer(bool received, int32_t result, bool sharedEditor);

protected:
    void Execute() override;

private:
    bool chooseFile();
    bool transfer();
    void readFile();
    // A diagram of more than kMaxObjects objects: the box and the log line, the window emptied;
    // true when refused.
    bool refuseTooBig(qsizetype count);
    void sendRequest();
    void FinishLoad();
    void AskOnTimeout();
    void AskOnLoadError();

    DiagramTarget &m_target;
    int32_t Station = 0;
    QString FileName;
    QString RequestName;
    QString m_current;
    QStringList NeededFiles;
    bool m_scanned = false;
    // The diagram file as read for its list of pictures, with the file's time and size then: read
    // again only when the file changed meanwhile.
    DiagramText m_scannedText;
    QString m_scannedStamp;
    int32_t m_maxImg = 0;
    int m_step = -1;
    bool SendPending = false;
    bool m_outstanding = false;
    int64_t m_sentAt = 0;
    int64_t m_lastStep = 0;
    int m_pictureCounter = 0;
};

} // namespace duve
