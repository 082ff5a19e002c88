/*
 * Tests Channel<int> between a producer thread and the receiving test thread. Values arrive in
 * send order, and finish ends the stream with nullopt. fail delivers its exception from receive
 * only after every value sent before it. Once ended, a channel stays ended, and later sends and
 * second endings are ignored.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <vector>

#include "Platform/Channel.h"

namespace tolva {
namespace {

constexpr int kCount = 10000;

// Loops until receive returns nullopt for a finished channel. An error rethrown by receive passes
// to the caller.
std::vector<int> receiveAll(Channel<int>& channel) {
    std::vector<int> received;
    while (auto value = channel.receive()) received.push_back(*value);
    return received;
}

std::vector<int> upTo(int count) {
    std::vector<int> values;
    for (int i = 0; i < count; ++i) values.push_back(i);
    return values;
}

TEST(ChannelTests, ValuesFromAProducerThreadArriveInOrderAndFinishEndsTheChannel) {
    Channel<int> channel;
    std::thread producer([&] {
        for (int i = 0; i < kCount; ++i) channel.send(i);
        channel.finish();
        channel.send(-1);  // ignored: the channel has ended
    });
    std::vector<int> received = receiveAll(channel);
    producer.join();
    EXPECT_EQ(received, upTo(kCount));
    EXPECT_TRUE(channel.isFinished());
    EXPECT_EQ(channel.receive(), std::nullopt);  // stays ended
}

TEST(ChannelTests, AnErrorArrivesAfterTheValuesSentBeforeIt) {
    Channel<int> channel;
    std::thread producer([&] {
        for (int i = 0; i < kCount; ++i) channel.send(i);
        channel.fail(std::make_exception_ptr(std::runtime_error("tool exited with status 2")));
        channel.finish();  // a second ending changes nothing
    });
    std::vector<int> received;
    try {
        while (auto value = channel.receive()) received.push_back(*value);
        ADD_FAILURE() << "the channel ended without its error";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "tool exited with status 2");
    }
    producer.join();
    EXPECT_EQ(received, upTo(kCount));
    // The stored error is rethrown again on a later receive, not replaced by nullopt.
    EXPECT_THROW(channel.receive(), std::runtime_error);
}

TEST(ChannelTests, AFailureBeforeAnyValueDeliversOnlyTheError) {
    Channel<int> channel;
    std::thread producer([&] { channel.fail(std::make_exception_ptr(std::runtime_error("no such tool"))); });
    EXPECT_THROW(channel.receive(), std::runtime_error);
    producer.join();
}

}  // namespace
}  // namespace tolva
