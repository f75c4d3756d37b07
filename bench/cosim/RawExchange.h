#ifndef VARDEK_BENCH_RAW_EXCHANGE_H
#define VARDEK_BENCH_RAW_EXCHANGE_H

/* The co-simulation exchange the way a user writes it with nothing but the system's sockets:
 * a blocking TCP server on loopback, one send per line out, one recv per answer in, the lines
 * split by hand. The baseline of the command benchmark. */

#ifdef __cplusplus
extern "C" {
#endif

struct raw_lines {
  int fd;
  char buffer[4096];
  int start; /* first byte not handed out yet */
  int end;   /* one past the last byte received */
  char line[4096];
};

/* A listening socket on 127.0.0.1:port, or -1. */
int raw_listen(int port);
/* Waits for the peer; 0 when connected (TCP_NODELAY set, like every ping-pong needs). */
int raw_accept(int server, struct raw_lines* lines);
/* Sends the text; 0 when all of it went. */
int raw_put(const struct raw_lines* lines, const char* text);
/* The next line without its newline, or a null pointer when the peer is gone. */
const char* raw_get(struct raw_lines* lines);
void raw_close(int fd);

#ifdef __cplusplus
}
#endif

#endif
