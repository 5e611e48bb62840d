#!/usr/bin/env python3
"""A client of stdcost serve written with Python's standard library only: over HTTPS
it makes an effect requisition, reads it back, applies it and closes the period.

usage: https_client.py PORT TOKEN CAFILE
Prints one JSON object: {"interId": N, "billNo": "...", "closed": true, "period": "..."}.
"""
import http.client
import json
import ssl
import sys


class Service:
    def __init__(self, port, token, cafile, account="acct"):
        context = ssl.create_default_context(cafile=cafile)
        self.connection = http.client.HTTPSConnection("127.0.0.1", port, context=context,
                                                      timeout=60)
        self.headers = {"Authorization": "Bearer " + token,
                        "Content-Type": "application/json"}
        self.account = account
        self.next_id = 0

    def call(self, method, *params):
        self.next_id += 1
        body = json.dumps({"jsonrpc": "2.0", "id": self.next_id, "method": method,
                           "params": ["@dsn", *params]})
        self.connection.request("POST", f"/v1/accounts/{self.account}/rpc", body, self.headers)
        response = self.connection.getresponse()
        answer = json.loads(response.read())
        if response.status != 200 or "error" in answer:
            raise RuntimeError(f"{method}: HTTP {response.status}: {answer}")
        return answer["result"]

    def get(self, path):
        self.connection.request("GET", f"/v1/accounts/{self.account}/{path}",
                                headers=self.headers)
        response = self.connection.getresponse()
        body = response.read()
        if response.status != 200:
            raise RuntimeError(f"GET {path}: HTTP {response.status}: {body!r}")
        return json.loads(body)


def main():
    port, token, cafile = int(sys.argv[1]), sys.argv[2], sys.argv[3]
    service = Service(port, token, cafile)

    made = service.call("CMStdCostPublic.MakeStdCostEffectRequest", {"CostTypeID": 2})
    if made["result"] is not True:
        raise RuntimeError(f"no requisition made: {made}")
    para = made["byref"][1]  # dctPara with the keys the server filled in
    inter_id, bill_no = para["InterID"], para["BillNo"]

    requisition = service.get(f"requisitions/{inter_id}")
    if requisition["billNo"] != bill_no or not requisition["entries"]:
        raise RuntimeError(f"requisition read back differs: {requisition}")

    applied = service.call("CMStdCostPublic.UpdateEffectRequestData", {"InterID": inter_id})
    closed = service.call("CPeriodic.ClosePeriod")
    period = service.call("CMStdCostPublic.GetSystemProfile", "StdCost", "CurrentPeriod")
    print(json.dumps({"interId": inter_id, "billNo": bill_no,
                      "applied": applied["result"], "closed": closed["result"],
                      "period": period["result"]}))


if __name__ == "__main__":
    main()
