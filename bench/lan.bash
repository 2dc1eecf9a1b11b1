# SPDX-License-Identifier: GPL-3.0-or-later
# The LAN of network namespaces that the benchmark scripts make and remove
# themselves (sourced, as root, with iproute2):
#
#   <tag>-lan    a bridge, br0
#   LAN_SELF     <tag>-<self>, the machine measured: 198.18.6.1/24 on
#                <tag>c, a port of the bridge; its name lookups read only
#                /etc/netns/<tag>-<self>/ (hosts, nsswitch.conf: files,
#                resolv.conf: 127.0.0.1)
#   lan_add_computers
#                50 computers at 198.18.6.11-60, namespaces <tag>-p<i> on
#                ports of the bridge with MAC address 02:00:00:00:06:<i hex>;
#                the odd ones named pc<i> in the measured machine's hosts
#                file
#
# lan_init <tag> <self> makes the bridge and the measured machine, a working
# folder LAN_WORK and a trap that removes everything at exit. Nothing sent
# there leaves the namespaces.

LAN_TAG=""
LAN_SELF=""
LAN_BRIDGE=""
LAN_WORK=""
LAN_NAMESPACES=()

lan_cleanup() {
  local ns
  for ns in "${LAN_NAMESPACES[@]}"; do
    ip netns del "$ns" 2>/dev/null || true
    rm -rf "/etc/netns/$ns"
  done
  [[ -n $LAN_WORK ]] && rm -rf "$LAN_WORK"
}

lan_add_namespace() {  # name
  ip netns add "$1"
  LAN_NAMESPACES+=("$1")
  ip -n "$1" link set lo up
}

lan_plug() {  # namespace, own end, bridge port
  ip link add "$2" netns "$1" type veth peer name "$3" netns "$LAN_BRIDGE"
  ip -n "$LAN_BRIDGE" link set "$3" master br0 up
}

lan_init() {  # tag, short name of the measured machine
  LAN_TAG=$1
  LAN_SELF=$1-$2
  LAN_BRIDGE=$1-lan
  LAN_WORK=$(mktemp -d)
  trap lan_cleanup EXIT
  lan_add_namespace "$LAN_SELF"
  lan_add_namespace "$LAN_BRIDGE"
  ip -n "$LAN_BRIDGE" link add br0 type bridge
  ip -n "$LAN_BRIDGE" link set br0 up
  lan_plug "$LAN_SELF" "${LAN_TAG}c" "${LAN_TAG}C"
  ip -n "$LAN_SELF" addr add 198.18.6.1/24 dev "${LAN_TAG}c"
  ip -n "$LAN_SELF" link set "${LAN_TAG}c" up
  mkdir -p "/etc/netns/$LAN_SELF"
  : > "/etc/netns/$LAN_SELF/hosts"
  echo "hosts: files" > "/etc/netns/$LAN_SELF/nsswitch.conf"
  echo "nameserver 127.0.0.1" > "/etc/netns/$LAN_SELF/resolv.conf"
}

lan_add_computers() {
  local i ns mac
  for i in $(seq 11 60); do
    ns=$LAN_TAG-p$i
    lan_add_namespace "$ns"
    lan_plug "$ns" "${LAN_TAG}p$i" "${LAN_TAG}P$i"
    printf -v mac '02:00:00:00:06:%02x' "$i"
    ip -n "$ns" link set "${LAN_TAG}p$i" address "$mac"
    ip -n "$ns" addr add "198.18.6.$i/24" dev "${LAN_TAG}p$i"
    ip -n "$ns" link set "${LAN_TAG}p$i" up
    ((i % 2)) && echo "198.18.6.$i pc$i" >> "/etc/netns/$LAN_SELF/hosts"
  done
  return 0
}
