#include "AddFilesCommand.h"

AddFilesCommand &AddFilesCommand::shared()
{
    static AddFilesCommand *instance = new AddFilesCommand; // lives as long as the process
    return *instance;
}
