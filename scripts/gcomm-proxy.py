#!/usr/bin/env python3
"""TCP proxies on the group-communication ports of a local Galera cluster.

    gcomm-proxy.py CUT_FILE N:LISTEN_PORT:TARGET_HOST:TARGET_PORT ...

Node N listens for its group on TARGET_HOST:TARGET_PORT (a loopback address
of its own, 127.0.1.N) and the others reach it through 127.0.0.1:LISTEN_PORT.
A node opens its own connections from its own address, so every connection
between two nodes passes one of these proxies and the proxy knows both ends.

CUT_FILE, when present, holds "N DEADLINE" (DEADLINE in seconds since the
epoch): until then every connection to or from node N is held, as a pulled
cable holds it: nothing is relayed either way and new connections wait, so
the nodes' own time-outs decide what happens. Past the deadline, or once the
file is gone, relaying goes on where it stopped.
"""
import asyncio
import os
import sys
import time

cut_file = ""
cut_node = 0  # 0: nothing cut


def node_of_peer(writer):
    """The node a connection comes from (127.0.1.N), 0 when not a node."""
    host = writer.get_extra_info("peername")[0]
    parts = host.split(".")
    if len(parts) == 4 and parts[:3] == ["127", "0", "1"] and parts[3].isdigit():
        return int(parts[3])
    return 0


def log(text):
    print(time.strftime("%H:%M:%S"), text, flush=True)


async def watch_cut():
    global cut_node
    while True:
        node = 0
        try:
            with open(cut_file) as f:
                fields = f.read().split()
            if len(fields) == 2 and time.time() < float(fields[1]):
                node = int(fields[0])
        except (OSError, ValueError):
            pass
        if node != cut_node:
            log("node %d cut off" % node if node else "node %d back" % cut_node)
            cut_node = node
        await asyncio.sleep(0.1)


async def until_joined(nodes):
    while cut_node and cut_node in nodes:
        await asyncio.sleep(0.1)


async def pump(reader, writer, nodes):
    try:
        while True:
            await until_joined(nodes)
            data = await reader.read(65536)
            if not data:
                break
            await until_joined(nodes)
            writer.write(data)
            await writer.drain()
    except (ConnectionError, OSError):
        pass
    finally:
        writer.close()


def serve(target_node, target_host, target_port):
    async def handle(client_reader, client_writer):
        nodes = {target_node, node_of_peer(client_writer)}
        await until_joined(nodes)
        try:
            # From 127.0.0.1, so the node sees the other end at its proxy's
            # address and learns no way around the proxies.
            up_reader, up_writer = await asyncio.open_connection(
                target_host, target_port, local_addr=("127.0.0.1", 0))
        except OSError:
            client_writer.close()
            return
        await asyncio.gather(pump(client_reader, up_writer, nodes),
                             pump(up_reader, client_writer, nodes))
    return handle


async def main(routes):
    servers = []
    for route in routes:
        node, listen_port, target_host, target_port = route.split(":")
        servers.append(await asyncio.start_server(
            serve(int(node), target_host, int(target_port)), "127.0.0.1", int(listen_port)))
    log("relaying " + " ".join(routes))
    await watch_cut()


if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    cut_file = sys.argv[1]
    try:
        asyncio.run(main(sys.argv[2:]))
    except KeyboardInterrupt:
        pass
