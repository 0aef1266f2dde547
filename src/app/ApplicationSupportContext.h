#pragma once

#include <memory>

struct ApplicationServices;
class SupportContextBuilder;

// The support context and the head of the diagnostics report over the
// running program's services: the builder's sources, each read when a text
// is built. Made once by the application, after the services, and lives
// while they do. GUI thread.
class ApplicationSupportContext {
public:
    explicit ApplicationSupportContext(ApplicationServices& services);
    ~ApplicationSupportContext();
    ApplicationSupportContext(const ApplicationSupportContext&) = delete;
    ApplicationSupportContext& operator=(const ApplicationSupportContext&) = delete;

    // What the buttons' diagnostics build their texts with.
    const SupportContextBuilder& builder() const { return *m_builder; }

private:
    std::unique_ptr<SupportContextBuilder> m_builder;
};
