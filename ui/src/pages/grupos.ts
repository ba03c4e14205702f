import "../../styles/groups.css";
import { settings } from "../config/settings";
import { startGroupList } from "../groupList/page";

void startGroupList({ baseUrl: settings.gatewayBaseUrl });
