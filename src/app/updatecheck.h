#pragma once

// The background update check started at the end of the start-up. This base does nothing.
class UpdateCheck
{
public:
    virtual ~UpdateCheck() = default;
    virtual void start() {}
    virtual bool isRunning() const { return false; }
    virtual void stop() {}
};
