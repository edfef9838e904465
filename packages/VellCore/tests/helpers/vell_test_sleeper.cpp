// A program that waits until it is ended, whatever its arguments: the launcher test starts it
// through a desktop entry and reads its command line back from /proc.
#include <unistd.h>

int main()
{
    for (;;)
        pause();
}
