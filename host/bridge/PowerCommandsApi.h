#pragma once

#include <QCoroTask>

namespace host {

// What the host does when the application asks for a power action. An operation fails by
// throwing; see wrapError for how the failure reaches the application.
class PowerCommandsApi {
public:
    virtual ~PowerCommandsApi() = default;

    virtual QCoro::Task<void> shutdown() = 0;
    virtual QCoro::Task<void> restart() = 0;
    virtual QCoro::Task<void> sleep() = 0;
};

} // namespace host
