// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <memory>

// Lets a window's command run once per trigger. A box or a transition runs a nested event loop, in which a
// second trigger (a key coming up, the second click of a double-click) can arrive: it finds the command
// still running and is ignored.
//
//     const CommandGuard::Run run = m_saveGuard.start();
//     if (!run) {
//         return;
//     }
class CommandGuard
{
public:
    class Run
    {
    public:
        explicit operator bool() const { return m_running != nullptr; }
        ~Run()
        {
            if (m_running) {
                *m_running = false;
            }
        }
        Run(Run&& other) noexcept
            : m_running(std::move(other.m_running))
        {
        }
        Run(const Run&) = delete;
        Run& operator=(const Run&) = delete;
        Run& operator=(Run&&) = delete;

    private:
        friend class CommandGuard;
        explicit Run(std::shared_ptr<bool> running)
            : m_running(std::move(running))
        {
        }
        // Shared, so the end of a run is safe even when its window went during the nested loop.
        std::shared_ptr<bool> m_running;
    };

    // An empty Run when the command is running already.
    [[nodiscard]] Run start()
    {
        if (*m_running) {
            return Run(nullptr);
        }
        *m_running = true;
        return Run(m_running);
    }
    bool isRunning() const { return *m_running; }

private:
    std::shared_ptr<bool> m_running = std::make_shared<bool>(false);
};
