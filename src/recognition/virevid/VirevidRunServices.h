#pragma once

// What a Virevid run of a note needs beside the engine object.
class VirevidRunServices {
public:
    virtual ~VirevidRunServices() = default;
};

class NullVirevidRunServices final : public VirevidRunServices {};
