/*
 * Adapts the core scanner's stream to the model's source interface: the factory returns a
 * file-local adapter that forwards each call to the stream it owns.
 */
#include "app/model/ScanSource.h"

#include "core/scan/Scanner.h"

namespace quarnel
{

namespace
{

class ScannerSource final : public ScanSource
{
public:
    explicit ScannerSource(ScanConfiguration configuration)
        : m_stream(Scanner::scan(std::move(configuration)))
    {
    }

    std::optional<ScanEvent> next() override { return m_stream.next(); }

    std::optional<std::string> error() const override { return m_stream.error(); }

    void cancel() override { m_stream.cancel(); }

private:
    // Held by value, so destroying the adapter destroys the stream; no destructor here adds to
    // that.
    ScanStream m_stream;
};

} // namespace

std::unique_ptr<ScanSource> ScanSource::scanning(ScanConfiguration configuration)
{
    return std::make_unique<ScannerSource>(std::move(configuration));
}

} // namespace quarnel
