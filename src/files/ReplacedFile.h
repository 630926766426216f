#pragma once

// A file that a commit replaced, held open after the rename, so that the space it takes is given back
// when it is let go rather than inside the rename: on a disk that discards freed blocks as they are freed,
// that takes about as long as writing them.
class ReplacedFile
{
public:
    ReplacedFile() = default;
    explicit ReplacedFile(int descriptor);
    ~ReplacedFile(); // lets it go here
    ReplacedFile(ReplacedFile&& other) noexcept;
    ReplacedFile& operator=(ReplacedFile&& other) noexcept;
    ReplacedFile(const ReplacedFile&) = delete;
    ReplacedFile& operator=(const ReplacedFile&) = delete;

    bool isHeld() const { return m_descriptor >= 0; }
    // Lets the file go on another thread.
    static void letGoBeside(ReplacedFile file);
    // Waits until every file let go beside is gone (before unmounting its disk, say).
    static void waitForLetGo();

private:
    int m_descriptor = -1;
};
