#pragma once

#include "OstrelApp/design/Theme.h"

#include <QImage>
#include <QRect>
#include <QThreadPool>
#include <QWidget>

#include <future>
#include <memory>
#include <vector>

namespace ostrel::app {

// The window backdrop: the window background with three faint coloured glows (indigo top left,
// blue top right, orange bottom left), a little stronger in the dark scheme. It does not move.
// The glows are drawn from the canvas every backdrop shares (AmbientCanvas), centred on the
// widget; the rest is the window colour. A resize only paints: nothing is rendered again.
class AmbientCanvas;

class AmbientBackground : public QWidget {
    Q_OBJECT
public:
    explicit AmbientBackground(QWidget* parent = nullptr);
    ~AmbientBackground() override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::shared_ptr<AmbientCanvas> m_canvas;
};

// The glows, rendered once per scheme and device pixel ratio for every backdrop of the process.
// They reach only so far from the centre (area()), so one canvas serves a window of any size.
// Rendering takes about 15 ms of CPU at one device pixel per pixel and 50 ms at two, so it runs
// on a thread of the canvas's own, asked for as soon as a backdrop is made; a paint waits only for
// what is not done by then. GUI thread only, but for the rendering itself.
//
// The backdrops own it together: it goes, its renders finished, with the last of them. A canvas
// that lived on to the program's exit could still be painting while the application tears down
// the painting machinery it uses (seen: the heap corrupted at exit).
class AmbientCanvas {
public:
    // The canvas the backdrops share, made anew when none holds one.
    static std::shared_ptr<AmbientCanvas> shared();

    // Where the glows reach, in device-independent pixels from the backdrop's centre (y down).
    static QRect area();
    // The glows on the window colour over area(), at `dpr` device pixels per pixel: 16 bits per
    // channel dithered down to 8, so the faint fall-offs show no rings. Safe on any thread.
    static QImage render(Theme::Scheme scheme, qreal dpr);

    // Starts rendering the canvas of `scheme` at `dpr` unless it is there or on its way.
    void prepare(Theme::Scheme scheme, qreal dpr);
    // The canvas of `scheme` at `dpr`, waiting for it while it renders.
    QImage image(Theme::Scheme scheme, qreal dpr);

    // How many canvases were rendered: a resize or another backdrop adds none.
    int renders() const { return m_renders; }

    AmbientCanvas();
    ~AmbientCanvas();
    AmbientCanvas(const AmbientCanvas&) = delete;
    AmbientCanvas& operator=(const AmbientCanvas&) = delete;

private:
    struct Entry {
        Theme::Scheme scheme;
        qreal dpr;
        std::shared_future<QImage> image;
    };
    // Held: the canvases of the one scheme shown, for the last two pixel ratios (a window moved
    // between screens). One takes 6.8 MB at one device pixel per pixel and 27 MB at two, whatever
    // the window's size.
    static constexpr std::size_t kKept = 2;

    Entry& entry(Theme::Scheme scheme, qreal dpr);

    std::vector<Entry> m_entries; // most recently used last
    QThreadPool m_pool;
    int m_renders = 0;
};

} // namespace ostrel::app
