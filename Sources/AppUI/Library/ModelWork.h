#pragma once
// How the application model hands work to the background and takes its result back: the result
// of `work` reaches `done` on the GUI thread, or nowhere once the model is gone; a library call's
// failure travels as its description. Internal to AppUI.
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "AppUI/Library/BackgroundTasks.h"

namespace tolva::modelwork {

// Runs `work` on a worker thread and hands its result to `done` on the GUI thread, while `context`
// lives.
template <class Work, class Done>
void inBackground(BackgroundTasks& tasks, QObject* context, Work work, Done done) {
    using Result = std::invoke_result_t<Work&>;
    auto result = std::make_shared<std::optional<Result>>();
    tasks.run(
        context, [result, work = std::move(work)]() mutable { result->emplace(work()); },
        [result, done = std::move(done)]() mutable { done(std::move(**result)); });
}

// What a call gave: its value, or the description of its failure.
template <class Value>
struct Outcome {
    std::optional<Value> value;
    std::string error;

    bool succeeded() const { return value.has_value(); }
};

// Runs the call, catching what it throws. A call without a value gives std::monostate.
template <class Call>
auto attempt(Call&& call) {
    using Returned = std::invoke_result_t<Call&>;
    using Value = std::conditional_t<std::is_void_v<Returned>, std::monostate, Returned>;
    Outcome<Value> outcome;
    try {
        if constexpr (std::is_void_v<Returned>) {
            call();
            outcome.value.emplace();
        } else {
            outcome.value.emplace(call());
        }
    } catch (const std::exception& failure) {
        outcome.error = failure.what();
    }
    return outcome;
}

}  // namespace tolva::modelwork
