#pragma once
// A chart window as its archive loader sees it: the strips of its chart list, its day count, its
// session's login and the archive window that embeds it, if any. Every call comes on the GUI
// thread through the window's TmiLoadLink.

#include "telemetry/tmiload.h"

namespace duve {

class TDiagnosticFrm;

class DiagLoadWindow final : public TmiLoadWindow
{
public:
    explicit DiagLoadWindow(TDiagnosticFrm &frm) : m_frm(frm) {}

    int chartCount() const override;
    std::shared_ptr<EquipObject> chartObject(int entry) const override;
    int32_t chartLink(int entry) const override;
    TmiLoadChart *chart(int entry) override;
    void clearPrintMark(int entry) override;
    int dayCount() const override;
    void setDayCount(int days) override;
    void SeriesAfterAdd(TmiChart *chart, int series) override;
    void DeleteGraphics() override;
    QString caption() const override;
    TmiArchiveView *archive() override;
    QString dbUser() const override;
    QString dbPassword() const override;
    QString sessionName() const override;
    void chartLoaded(int entry) override;
    void loaderEnded() override;

private:
    bool has(int entry) const;
    TDiagnosticFrm &m_frm;
};

} // namespace duve
