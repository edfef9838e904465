// vell-thumbnail MOVIE OUTPUT
//
// Decodes one frame of MOVIE (at 1 s, or the first frame of a movie shorter than that), scales it
// to fit 1280 × 1280, turns it upright after the stream's display matrix and writes it as a JPEG
// to OUTPUT, which must not exist yet; the file is synced before the program exits. The station
// runs this in a child process under a time and memory limit, so a damaged movie that makes the
// decoder loop or crash costs a child, never the uploader.
//
// Exit status 0: written. Otherwise the one line on stderr is the reason, as the user sees it.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QTransform>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

constexpr int maxSide = 1280;

[[noreturn]] void fail(const QString &why)
{
    std::fprintf(stderr, "%s\n", why.toUtf8().constData());
    std::exit(1);
}

QString avText(int error)
{
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(error, buf, sizeof buf);
    return QString::fromUtf8(buf);
}

[[noreturn]] void failMovie(int error)
{
    fail(QStringLiteral("the movie can't be read (") + avText(error) + QLatin1Char(')'));
}

struct Decoder {
    AVFormatContext *format = nullptr;
    AVCodecContext *codec = nullptr;
    AVPacket *packet = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    ~Decoder()
    {
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
    }
};

QImage toImage(const AVFrame *frame)
{
    int w = frame->width, h = frame->height;
    const double scale = std::min(1.0, std::min(double(maxSide) / w, double(maxSide) / h));
    const int outW = std::max(1, int(std::lround(w * scale)));
    const int outH = std::max(1, int(std::lround(h * scale)));
    SwsContext *sws = sws_getContext(w, h, AVPixelFormat(frame->format), outW, outH, AV_PIX_FMT_RGB24, SWS_BICUBIC,
                                     nullptr, nullptr, nullptr);
    if (!sws)
        fail(QStringLiteral("the movie's picture format is not supported"));
    QImage image(outW, outH, QImage::Format_RGB888);
    uint8_t *dst[4] = {image.bits(), nullptr, nullptr, nullptr};
    int dstStride[4] = {int(image.bytesPerLine()), 0, 0, 0};
    sws_scale(sws, frame->data, frame->linesize, 0, h, dst, dstStride);
    sws_freeContext(sws);
    return image;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3)
        fail(QStringLiteral("usage: vell-thumbnail MOVIE OUTPUT"));
    // Test hooks: stand in for a movie that makes the decoder hang or crash.
    if (qEnvironmentVariableIsSet("VELL_THUMBNAIL_TEST_HANG"))
        for (;;)
            pause();
    if (qEnvironmentVariableIsSet("VELL_THUMBNAIL_TEST_CRASH"))
        std::abort();

    const QByteArray movie = QFile::encodeName(QString::fromLocal8Bit(argv[1]));
    const QString output = QString::fromLocal8Bit(argv[2]);
    av_log_set_level(AV_LOG_QUIET);

    Decoder d;
    if (int e = avformat_open_input(&d.format, movie.constData(), nullptr, nullptr); e < 0)
        failMovie(e);
    if (int e = avformat_find_stream_info(d.format, nullptr); e < 0)
        failMovie(e);
    const AVCodec *codec = nullptr;
    const int index = av_find_best_stream(d.format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (index < 0 || !codec)
        fail(QStringLiteral("the movie has no picture that can be decoded"));
    AVStream *stream = d.format->streams[index];
    d.codec = avcodec_alloc_context3(codec);
    if (int e = avcodec_parameters_to_context(d.codec, stream->codecpar); e < 0)
        failMovie(e);
    if (int e = avcodec_open2(d.codec, codec, nullptr); e < 0)
        failMovie(e);

    // The frame at 1 s when the movie lasts that long, else its first frame.
    double seconds = d.format->duration > 0 ? double(d.format->duration) / AV_TIME_BASE : 0.0;
    if (seconds <= 0 && stream->duration > 0)
        seconds = stream->duration * av_q2d(stream->time_base);
    int64_t target = 0;
    if (seconds >= 1.0) {
        target = av_rescale_q(AV_TIME_BASE, AV_TIME_BASE_Q, stream->time_base);
        if (stream->start_time != AV_NOPTS_VALUE)
            target += stream->start_time;
        if (av_seek_frame(d.format, index, target, AVSEEK_FLAG_BACKWARD) >= 0)
            avcodec_flush_buffers(d.codec);
    }

    AVFrame *chosen = av_frame_alloc();
    bool have = false, done = false;
    int lastError = 0;
    while (!done) {
        int e = av_read_frame(d.format, d.packet);
        if (e < 0) {
            avcodec_send_packet(d.codec, nullptr); // drain
            lastError = e == AVERROR_EOF ? 0 : e;
        } else if (d.packet->stream_index != index) {
            av_packet_unref(d.packet);
            continue;
        } else {
            if (int s = avcodec_send_packet(d.codec, d.packet); s < 0 && s != AVERROR(EAGAIN))
                lastError = s;
            av_packet_unref(d.packet);
        }
        for (;;) {
            const int r = avcodec_receive_frame(d.codec, d.frame);
            if (r == AVERROR(EAGAIN))
                break;
            if (r < 0) {
                done = true;
                break;
            }
            av_frame_unref(chosen);
            av_frame_move_ref(chosen, d.frame);
            have = true;
            const int64_t pts = chosen->best_effort_timestamp;
            if (target == 0 || pts == AV_NOPTS_VALUE || pts >= target) {
                done = true;
                break;
            }
        }
        if (e < 0 && !done)
            done = true;
    }
    if (!have) {
        if (lastError < 0)
            failMovie(lastError);
        fail(QStringLiteral("the movie has no picture that can be decoded"));
    }

    QImage image = toImage(chosen);
    av_frame_free(&chosen);
    if (const uint8_t *matrix = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr)) {
        const double rotation = av_display_rotation_get(reinterpret_cast<const int32_t *>(matrix));
        if (std::isfinite(rotation) && std::lround(rotation) % 360 != 0)
            image = image.transformed(QTransform().rotate(-rotation));
    }

    QFile file(output);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        fail(QStringLiteral("can't write in ") + QFileInfo(QFileInfo(output).absolutePath()).fileName());
    QImageWriter writer(&file, "jpeg");
    writer.setQuality(85);
    if (!writer.write(image) || !file.flush() || ::fsync(file.handle()) != 0) {
        file.close();
        QFile::remove(output);
        fail(QStringLiteral("can't write the JPEG"));
    }
    file.close();
    return 0;
}
