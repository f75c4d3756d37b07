#ifndef VARDEK_SOCKETUTIL_H
#define VARDEK_SOCKETUTIL_H

/* A line server over TCP for the co-simulation link. Handles are plain socket descriptors: the
 * caller shuts them down and closes them itself. Every wait is bounded; a failing call leaves a
 * text for sockLastError() on the calling thread and sets errno (ETIMEDOUT for a wait that ran
 * out). The listen address is the loopback address unless VARDEK_COSIM_LISTEN names another
 * IPv4 address (0.0.0.0: every interface). */

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32)
#define SOCKETUTIL_API __declspec(dllexport)
#else
#define SOCKETUTIL_API __attribute__((visibility("default")))
#endif

/* Listens on the port; flags bit 0 lets a restarted server reuse the port at once. The
 * handle, or -1. */
SOCKETUTIL_API int sockMakeServer(int port, int flags);
/* Waits for one peer (at most the server's wait limit, 1000 ms unless set); the connected
 * handle or -1. *peerName receives "address:port", owned by the library until the next accept
 * on this server. */
SOCKETUTIL_API int sockAcceptServer(int server, char** peerName);
/* Sends the text as it is, all of it; 0 when sent, -1 on failure. */
SOCKETUTIL_API int sockPutLine(int sock, const char* text);
/* The next line without its "\n" or "\r\n", or null when none arrives within the wait limit
 * (30000 ms unless set) or the peer is gone. A line longer than 64 KiB is refused (EMSGSIZE),
 * and every later call for the handle fails. The text stays valid until the next call for
 * this handle. */
SOCKETUTIL_API char* sockGetLine(int sock, int flags);
/* Shuts the handle down in both directions, closes it and frees what the library keeps for
 * it (a handle closed otherwise keeps its buffers until its number comes back); 0, or -1 for
 * a handle that is not open. */
SOCKETUTIL_API int sockCloseSocket(int sock);
/* Sets the wait limit of one handle in milliseconds (accept on a server, lines on a
 * connection); 0 when set, -1 for a negative limit. */
SOCKETUTIL_API int sockSetTimeout(int sock, int milliseconds);
/* Why the last failing call on this thread failed; "" when none did. */
SOCKETUTIL_API const char* sockLastError(void);

#ifdef __cplusplus
}
#endif

#endif
