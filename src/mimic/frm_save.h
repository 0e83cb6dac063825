#pragma once
// The diagram saver: writes the window's diagram into its file in the "Equipment" folder, keeping
// the previous version as name + "~", then uploads the file and every picture it names (PUT_FILE,
// packed, one at a time, each with its time-out and error question).

#include "mimic/diagram.h"
#include "mimic/diagworker.h"

#include <atomic>

namespace duve {

class DiagramTarget;

// The PUT_FILE (33) record of a diagram upload: the bare name at 12, kind 6 at 92, the station at
// 96 (QueueFileUpload adds the packed length at 100).
Control makeDiagramUploadRequest(TransportState &state, const QString &name, int32_t station);

class TFormSave : public DiagramWorker
{
public:
    static constexpr int kAnswerTimeoutS = 60;

    // name: the bare file name the loader's rule chose; upload false writes the file only.
    TFormSave(MimicState &state, DiagramTarget &window, int32_t station, const QString &name, bool upload);
    ~TFormSave() override;

    int32_t station() const { return Station; }
    void uploadAnswer(int32_t result);
    // Once the thread has ended: the file was written and, when it uploads, every file it names
    // was taken by the server (an answer of 0). A refused, skipped or abandoned upload is not.
    bool saved() const { return m_written.load() && (!m_upload || Station <= 0 || m_uploaded.load()); }
    bool written() const { return m_written.load(); }
    // The program closes without a connection: the upload ends at its next check, not uploaded.
    void giveUpUpload();

protected:
    void Execute() override;

private:
    bool writeFile();
    void upload();
    // Reads and queues one file; false (nothing queued) when it cannot be read or packed.
    bool PutFile(const QString &path, const QString &name);
    int AskOnTimeout();
    int AskOnUploadError(const QString &reason);
    void FinishSave();

    DiagramTarget &m_target;
    int32_t Station = 0;
    QString RequestName;
    QString FileName;
    bool m_upload = true;
    QByteArray m_text;
    QString m_current;
    std::atomic<bool> m_written{false};
    std::atomic<bool> m_uploaded{false};
    std::atomic<bool> m_giveUp{false};
};

} // namespace duve
