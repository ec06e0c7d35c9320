// A C++ program linked the usual way, against the shared C++ runtime: the dependency check
// must name the library and the runtime's symbol versions.

#include <iostream>
#include <string>

int main (int argc, char** argv)
{
    std::cout << std::string (argv[0]).size() + (size_t) argc << std::endl;
    return 0;
}
