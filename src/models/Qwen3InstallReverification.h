#pragma once

class ModelManager;

// Checks the contents of a Qwen3-ASR install whose files are all there but
// whose marker did not verify, and publishes the outcome on the manager
// (installed, failed or notInstalled). Started by the manager's creation on
// a later turn of the GUI event loop, only while the manager lives.
class Qwen3InstallReverification {
public:
    virtual ~Qwen3InstallReverification() = default;
    virtual void verifyExistingQwen3Install(ModelManager& manager) = 0;
};

// Until the install verification exists nothing can vouch for the files, so
// the install counts as not installed.
class NullQwen3InstallReverification final : public Qwen3InstallReverification {
public:
    void verifyExistingQwen3Install(ModelManager& manager) override;
};
