#pragma once

// A frameless window over the whole screen of a capture benchmark, showing
// one corpus frame at a time.

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QRasterWindow>
#include <QThread>

namespace bench {

class Screen final : public QRasterWindow {
public:
    void show(const QImage& frame)
    {
        if (frame.cacheKey() == m_frame.cacheKey())
            return;
        m_frame = frame;
        const int painted = m_painted;
        update();
        while (m_painted == painted)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(30); // the X server takes the new pixels
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter(this).drawImage(0, 0, m_frame);
        ++m_painted;
    }

private:
    QImage m_frame;
    int m_painted = 0;
};

} // namespace bench
