/*
 * Implements the plain-socket exchange declared in RawExchange.h: a loopback listener accepts one
 * peer, lines go out through a send loop, and answers come back through a buffered reader that
 * splits them at newlines. raw_accept must come before raw_put and raw_get, since it sets the
 * descriptor and resets the buffer indices. raw_get keeps unread bytes between calls, so one recv
 * may serve several lines.
 */
#define _GNU_SOURCE /* accept4 */
#include "RawExchange.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

int raw_listen(int port) {
  int on = 1;
  struct sockaddr_in address;
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  memset(&address, 0, sizeof address);
  address.sin_family = AF_INET;
  address.sin_port = htons((unsigned short)port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(fd, (struct sockaddr*)&address, sizeof address) != 0 || listen(fd, 1) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

int raw_accept(int server, struct raw_lines* lines) {
  int on = 1;
  lines->start = lines->end = 0;
  lines->fd = accept4(server, NULL, NULL, SOCK_CLOEXEC);
  if (lines->fd < 0) return -1;
  setsockopt(lines->fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  return 0;
}

int raw_put(const struct raw_lines* lines, const char* text) {
  size_t left = strlen(text);
  while (left > 0) {
    /* MSG_NOSIGNAL turns a write to a closed peer into an error return instead of SIGPIPE; a
       partial send advances the text and loops. */
    ssize_t sent = send(lines->fd, text, left, MSG_NOSIGNAL);
    if (sent <= 0) return -1;
    text += sent;
    left -= (size_t)sent;
  }
  return 0;
}

const char* raw_get(struct raw_lines* lines) {
  for (;;) {
    char* newline = memchr(lines->buffer + lines->start, '\n', (size_t)(lines->end - lines->start));
    if (newline != NULL) {
      int length = (int)(newline - (lines->buffer + lines->start));
      memcpy(lines->line, lines->buffer + lines->start, (size_t)length);
      lines->line[length] = '\0';
      lines->start += length + 1;
      return lines->line;
    }
    /* Moving the unread tail to the front makes room for the next recv, e.g. start 10, end 14
       becomes start 0, end 4. */
    if (lines->start > 0) {
      memmove(lines->buffer, lines->buffer + lines->start, (size_t)(lines->end - lines->start));
      lines->end -= lines->start;
      lines->start = 0;
    }
    /* A full buffer without a newline means a line of 4096 bytes or more, which ends as a null
       pointer. */
    if (lines->end == (int)sizeof lines->buffer) return NULL;
    ssize_t got =
        recv(lines->fd, lines->buffer + lines->end, sizeof lines->buffer - (size_t)lines->end, 0);
    /* Zero means the peer closed the connection. */
    if (got <= 0) return NULL;
    lines->end += (int)got;
  }
}

void raw_close(int fd) {
  if (fd >= 0) {
    shutdown(fd, SHUT_RDWR);
    close(fd);
  }
}
