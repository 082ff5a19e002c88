/*
 * Turns a captured exception into user-facing text by rethrowing it and catching by type, most
 * specific type first.
 */
#include "Platform/Error.h"

namespace tolva {

std::string describe(const std::exception_ptr& error) {
    constexpr const char* kNoCause = "The operation couldn\u2019t be completed.";
    try {
        std::rethrow_exception(error);
    } catch (const Error& e) {
        return e.description();
    } catch (const std::exception& e) {
        std::string what = e.what();
        // An empty what() falls back to the generic text.
        return what.empty() ? kNoCause : what;
    } catch (...) {
        return kNoCause;
    }
}

}  // namespace tolva
