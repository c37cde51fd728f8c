// Linked into the patch tests and the fuzz target with --wrap=getaddrinfo: every
// address lookup stays numeric, so a host name read from a patch never reaches a
// name server.
#include <netdb.h>

extern "C" int __real_getaddrinfo(const char* node, const char* service, const struct addrinfo* hints,
                                  struct addrinfo** result);

extern "C" int __wrap_getaddrinfo(const char* node, const char* service, const struct addrinfo* hints,
                                  struct addrinfo** result)
{
    struct addrinfo numeric {};
    if (hints != nullptr)
        numeric = *hints;
    numeric.ai_flags |= AI_NUMERICHOST | AI_NUMERICSERV;
    return __real_getaddrinfo(node, service, &numeric, result);
}
